#pragma once

// The task guard shows an ApiError as its message and takes status 0 for
// offline. The UI layer cannot know the backend's error type, so the
// application registers it: once, when the library is loaded (a static
// initialiser in backend_error_presenter.cpp), so the application, every test
// and every tool get the same behaviour without a call. Calling it again only
// sets the same presenter again.
void presentBackendErrors();
