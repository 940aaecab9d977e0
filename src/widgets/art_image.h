#pragma once

#include "core/media_cache.h"
#include "paint/box_fit.h"
#include "ui/widget.h"

#include <QPixmap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// One picture named by an asset of the application ("assets/…" or a bare key
// such as "night-wash", read as "assets/images/<key>.webp") or by an http(s)
// URL of the backend.
//
// Asset pictures are drawn at once (or, with decodeInBackground, once a
// worker has decoded them); a missing asset leaves the box empty.
// Remote pictures are drawn from the file MediaCache keeps for them: a dark
// placeholder gradient stands in until the file is on disk and decoded. A
// file that cannot be decoded is downloaded once more (once per source), and
// results that arrive after the widget was given another picture are dropped.
// Without semanticLabel the picture is hidden from assistive technologies.
//
// A picture is decoded at the size it is shown (never above its own), and
// decoded again when the box grows past that or shrinks under half of it.
// Widgets showing the same picture at the same size share one copy. A large
// picture (a page) is let go when the last widget showing it goes or shows
// something else; small ones (covers) stay in QPixmapCache for the next
// screen that shows them.
class ArtImage : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString src;
        BoxFit fit = BoxFit::cover;
        Qt::Alignment alignment = Qt::AlignCenter;
        std::optional<QString> semanticLabel;
        // The box; none lets the parent decide.
        std::optional<qreal> width;
        std::optional<qreal> height;
        // A picture not decoded yet at this size is decoded on the
        // background pool, the box staying empty (or showing the remote
        // picture's placeholder, or the picture at its former size) until
        // it is there: for screens whose frames must not wait for their
        // pictures. Without it, pictures are decoded when the widget builds.
        bool decodeInBackground = false;
    };

    explicit ArtImage(Props props, QWidget *parent = nullptr);
    ~ArtImage() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // Whether src names a backend picture.
    [[nodiscard]] bool remote() const { return isRemote(m_props.src); }
    [[nodiscard]] static bool isRemote(const QString &src);
    // The asset path a non-remote src names.
    [[nodiscard]] static QString assetPath(const QString &src);

    // What is shown, for tests and for widgets that wait on a picture.
    [[nodiscard]] std::optional<QString> file() const { return m_file; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool showsPlaceholder() const { return remote() && m_picture.isNull(); }
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }
    // A picture is being decoded on the background pool.
    [[nodiscard]] bool isDecoding() const { return !m_decodingKey.isEmpty(); }
    // The pixels of the picture held (for tests).
    [[nodiscard]] QSize pictureSize() const { return m_picture.size(); }

    QSize sizeHint() const override;

signals:
    // The picture shown changed (it arrived, was replaced or went).
    void pictureChanged();

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reset();
    void startLoad(std::optional<QString> unreadable);
    QCoro::Task<> load(std::optional<QString> unreadable);
    void applySize();
    // The file the picture is read from (":/…" for an asset), none while a
    // remote one is not on disk.
    [[nodiscard]] std::optional<QString> readableFile() const;
    [[nodiscard]] QString decodedKey(const QString &file, QSize box) const;
    void showFile(const QString &file);
    QCoro::Task<> decodeInBackground(QString file, QSize box, BoxFit fit, QString key);
    // A remote file that does not decode is fetched once more.
    void unreadable(const QString &file);
    // Shows the picture decoded as key (none for an empty key), sharing it
    // with the other widgets that show it.
    void hold(const QString &key, const QPixmap &pixmap, QSize box = {});
    void updateSemantics();
    // The box in device pixels that the picture is decoded for.
    [[nodiscard]] QSize decodeBox() const;
    // Whether the picture held was decoded for about this box.
    [[nodiscard]] bool decodedFits(QSize box) const;
    // Whether the picture held is the whole picture at its own size.
    [[nodiscard]] bool holdsWholePicture() const;

    Props m_props;
    std::optional<QString> m_file;
    int m_generation = 0;
    bool m_loading = false;
    bool m_retried = false;

    QPixmap m_picture;                     // what paint() draws; null for none
    QString m_pictureKey;                  // its sized key, empty for none
    QSize m_pictureBox;                    // the box (device pixels) it was decoded for
    std::optional<QString> m_decodedFile;  // the file m_picture (or its failure) belongs to
    QSize m_decodedBox;                    // the box (device pixels) m_picture was decoded for
    QString m_decodingKey;                 // the picture on its way from the background pool
};
