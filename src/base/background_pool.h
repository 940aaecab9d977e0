#pragma once

class QThreadPool;

// The threads for the application's own work that takes long: decoding
// pictures, reading fonts, loading the media framework, tidying files.
//
// Not QThreadPool::globalInstance(): Qt's raster painting splits large fills
// and picture draws over that pool, and the UI thread waits for the parts it
// handed out. A decode or a library load of ours queued there would hold a
// frame up behind it.
namespace BackgroundPool {

// The one pool, made on first use. Ending the application waits for the
// work that has begun (as for Qt's own pool).
[[nodiscard]] QThreadPool *instance();

}  // namespace BackgroundPool
