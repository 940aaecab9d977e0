#pragma once

#include "theme/idea_art_palette.h"
#include "ui/widget.h"

#include <QColor>
#include <QString>

#include <optional>

// The round picture badge of a story idea: keywords in the idea's emoji and
// title pick a picture key, the key's family colours the badge and a flat
// drawing is painted on it. An idea without a known keyword shows its emoji
// (or "✨") instead.
class IdeaArtIcon : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString emoji;
        QString text;
        qreal size = 64;
    };

    explicit IdeaArtIcon(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The picture key of an idea: the first keyword, in table order, found in
    // emoji + " " + text; none when nothing matches.
    [[nodiscard]] static std::optional<QString> matchKey(const QString &emoji, const QString &text);
    // The colours of a key's family; the default family for none or an unknown key.
    [[nodiscard]] static IdeaPalette paletteOf(const std::optional<QString> &key);

    // The key the badge shows now.
    [[nodiscard]] const std::optional<QString> &key() const { return m_key; }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    std::optional<QString> m_key;
    IdeaPalette m_palette;
};
