#pragma once

#include "theme/tokens.h"
#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QValidator;

// The child side's text field (sign-in): a cream body with an icon disc and
// a line of large text, and a label tag in the field's colour laid over its
// top edge (12 in from the left, 13 above the top). With large text (the
// platform scale makes 15 more than 20) the tag stands above the body with
// 34 of space above it instead. Focus turns the border orange.
//
// The text lives in lineEdit(), which the field owns: callers read and set
// the text there (it is the field's text-editing controller).
class KidField : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        KI icon = KI::person;
        QColor color = T::kSun;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        // Limits what may be typed (not owned; may be null).
        QValidator *validator = nullptr;
        int maxLength = 32767;
        std::function<void(const QString &)> onChanged;
        QString hint;
        // Shown at the right end of the body; owned by the field.
        QWidget *trailing = nullptr;
        // The platform's autofill hint names; the desktop has none to fill.
        QStringList autofillHints;
    };

    static constexpr qreal kBodyMinHeight = 64;
    static constexpr qreal kDisc = 44;
    static constexpr qreal kTagLeft = 12;
    static constexpr qreal kTagRise = 13;
    static constexpr qreal kSpaceAboveTag = 34;
    static constexpr qreal kTagGap = 6;

    explicit KidField(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] QLineEdit *lineEdit() const { return m_edit; }
    [[nodiscard]] bool focused() const;
    // Large text puts the tag above the body.
    [[nodiscard]] bool largeText() const;
    // Body and tag in this widget's coordinates.
    [[nodiscard]] QRectF bodyRect() const;
    [[nodiscard]] QRectF tagRect() const;
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] qreal borderWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool phone() const;
    [[nodiscard]] QSizeF tagSize() const;
    void place();

    Props m_props;
    QLineEdit *m_edit;
    QPointer<QWidget> m_trailing;
};
