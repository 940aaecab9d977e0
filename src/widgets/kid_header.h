#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class OutlinedTitle;
class RoundButton;

// The top bar of a child screen, 68 high: a round back button at the left,
// the outlined title centred in a band kept clear of the ends, and the
// action widgets at the right, each after a gap of 10. Takes ownership of the
// actions.
class KidHeader : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kHeight = 68;
    static constexpr qreal kBackSize = 64;
    static constexpr qreal kActionGap = 10;

    struct Props
    {
        std::function<void()> onBack;
        std::optional<QString> title;
        QList<QWidget *> actions;
        QString backLabel = QStringLiteral("返回");
    };

    explicit KidHeader(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    [[nodiscard]] RoundButton *backButton() const { return m_back; }
    [[nodiscard]] OutlinedTitle *titleWidget() const { return m_title; }
    // The band the title is centred in (insets from the window width).
    [[nodiscard]] QRectF titleBand() const;
    [[nodiscard]] qreal titleSize() const;

    QSize sizeHint() const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Props m_props;
    RoundButton *m_back;
    OutlinedTitle *m_title;
    QList<QPointer<QWidget>> m_actions;
};
