#pragma once

#include "data/collectible.h"
#include "ui/layout.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QSizeF>

#include <functional>

class Chip2;
class GuideBubble;
class KidHeader;
class KidScene;
class Mascot;
class QScrollArea;

// One sticker of the album: a card holding the round badge with the
// sticker's pictogram, its name and how it is earned; bright when earned,
// dark when not. One button for assistive technologies.
class CollectionItem : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        Collectible collectible;
        bool earned = false;
        qreal badgeSize = 74;
        std::function<void()> onTap;
    };

    explicit CollectionItem(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // Name, earned or not, and how: what assistive technologies read.
    [[nodiscard]] QString semanticLabel() const;
    // The colour the card's face is filled with at its centre line.
    [[nodiscard]] QColor badgeFill() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

// The child's sticker album: the twelve stickers in a grid, the earned ones
// bright, a counter in the header, and the guide who explains the page. A
// tap on a sticker has the guide say how it was earned or how to earn it.
// Follows the state, so a sticker awarded while the album shows lights up.
class CollectionScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kStickerCount = 12;

    explicit CollectionScreen(QWidget *parent = nullptr);
    ~CollectionScreen() override;

    // What a tile's tap says.
    [[nodiscard]] static QString lineFor(const Collectible &collectible, bool earned);
    // The height of a row of tiles for a layout and the screen's text scale.
    [[nodiscard]] static qreal rowHeight(DeviceLayout layout, double textScale);
    [[nodiscard]] static int columns(DeviceLayout layout);

    [[nodiscard]] QList<CollectionItem *> items() const { return m_items; }
    [[nodiscard]] Chip2 *counter() const { return m_counter; }
    [[nodiscard]] KidHeader *header() const { return m_header; }
    [[nodiscard]] Mascot *guide() const { return m_mascot; }
    [[nodiscard]] QScrollArea *grid() const { return m_scroll; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void speak(const QString &line);
    void place();
    // Moves a scroll position between two rows on to the next whole row.
    void snapScroll(int value);

    KidScene *m_scene;
    QWidget *m_content;
    KidHeader *m_header;
    Chip2 *m_counter;
    Mascot *m_mascot;
    GuideBubble *m_bubble;
    QScrollArea *m_scroll;
    QWidget *m_grid;
    QList<CollectionItem *> m_items;
    // Grid rows are this far apart, this many show; the last position the
    // grid rested at.
    int m_rowPitch = 0;
    int m_shownRows = 1;
    // The size place() gave the greeting's guide.
    QSizeF m_guideSize;
    int m_scrolledTo = 0;
};
