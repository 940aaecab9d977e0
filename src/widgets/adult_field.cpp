/*
 * Combines a painted label and frame with a real Qt text editor, a QLineEdit or a QPlainTextEdit
 * depending on isMultiline(). Typed text passes through edit(), which applies the formatters,
 * stores the result in the controller and then calls onChanged. Changes made to the controller
 * come back through showControllerText(). m_applying marks writes made by the field itself, so
 * they aren't taken for typing. build() binds the controller and derives the height and the
 * editor's place from the label, the font and the line count.
 */
#include "widgets/adult_field.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtMath>

namespace {

constexpr qreal kLabelGap = 5;
constexpr qreal kAdultFieldPadX = 10;
constexpr qreal kAdultFieldPadY = 12;
constexpr qreal kAdultFieldRadius = 14;
constexpr qreal kAdultFieldBorder = 2;
constexpr qreal kAdultFieldFocusBorder = 3;

TextStyle adultFieldLabelStyle()
{
    return T::sans(T::Type::small, {.color = T::kText, .weight = 600});
}

TextStyle inputStyle()
{
    return T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 500});
}

}  // namespace

AdultField::AdultField(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("adultField"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    makeEditor();
    requestBuild();
}

TextInputType AdultField::inputType() const
{
    // An explicit keyboard type wins; otherwise the line count decides.
    if (m_props.keyboardType)
        return *m_props.keyboardType;
    return m_props.maxLines == 1 ? TextInputType::text : TextInputType::multiline;
}

void AdultField::setProps(Props props)
{
    const bool wasMultiline = isMultiline();
    m_props = std::move(props);
    // The editor is replaced only when the mode flips, since a new one loses focus, cursor and
    // undo history.
    if (isMultiline() != wasMultiline)
        makeEditor();
    requestBuild();
}

void AdultField::makeEditor()
{
    delete m_editor;
    // Both are cleared so that just one is set afterwards; the other methods test them to tell the
    // modes apart.
    m_line = nullptr;
    m_plain = nullptr;
    const QString styleSheet = QStringLiteral("background: transparent; border: none; color: %1;").arg(T::kText.name());
    if (isMultiline()) {
        m_plain = new QPlainTextEdit(this);
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without the document's own margin, the text starts at the frame's padding and the lines
        // fit the height from editorHeight().
        m_plain->document()->setDocumentMargin(0);
        m_plain->setTabChangesFocus(true);
        // textChanged also fires for setPlainText(), hence the guard. The textEdited signal used
        // for QLineEdit below fires for user edits only and needs none.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_applying)
                edit(m_plain->toPlainText());
        });
        m_editor = m_plain;
    } else {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &text) { edit(text); });
        m_editor = m_line;
    }
    m_editor->setObjectName(QStringLiteral("adultFieldEditor"));
    m_editor->setStyleSheet(styleSheet);
    m_editor->setFont(inputStyle().font(media().textScale));
    m_editor->installEventFilter(this);
    m_editor->show();
    showControllerText();
}

QString AdultField::editorText() const
{
    if (m_line)
        return m_line->text();
    if (m_plain)
        return m_plain->toPlainText();
    return {};
}

void AdultField::showControllerText()
{
    const QString text = m_props.controller ? m_props.controller->text() : QString();
    // Leaving equal text alone keeps the cursor where it is, and ends the round trip when edit()
    // itself has just changed the controller.
    if (text == editorText())
        return;
    m_applying = true;
    if (m_line)
        m_line->setText(text);
    else if (m_plain)
        m_plain->setPlainText(text);
    m_applying = false;
}

void AdultField::edit(const QString &typed)
{
    QString text = typed;
    // Formatters run in list order, each on the result of the one before.
    for (const TextInputFormatter &format : m_props.inputFormatters) {
        if (format)
            text = format(text);
    }
    if (text != editorText()) {
        // The formatters refused part of the edit: show what was kept.
        m_applying = true;
        if (m_line) {
            // Read before setText(), which moves the cursor to the end. If a digits-only formatter
            // turns "12a" into "12", the cursor goes from 3 to min(3, 2) = 2.
            const int cursor = std::min<int>(m_line->cursorPosition(), int(text.size()));
            m_line->setText(text);
            m_line->setCursorPosition(cursor);
        } else if (m_plain) {
            m_plain->setPlainText(text);
            m_plain->moveCursor(QTextCursor::End);
        }
        m_applying = false;
    }
    if (m_props.controller) {
        // The formatters undid the whole edit, so nothing changed and onChanged stays silent.
        if (m_props.controller->text() == text)
            return;
        m_props.controller->setText(text);
    }
    if (m_props.onChanged) {
        // Called through a copy, because the callback may call setProps() and so replace the
        // function while it runs.
        auto onChanged = m_props.onChanged;
        onChanged(text);
    }
}

void AdultField::build()
{
    if (m_bound != m_props.controller) {
        // The previous controller must be cut off first, or its changes would still trigger
        // updates here.
        QObject::disconnect(m_controllerConnection);
        m_bound = m_props.controller;
        if (m_bound)
            m_controllerConnection = connect(m_bound, &TextEditingController::textChanged, this,
                                             [this] { showControllerText(); });
    }
    showControllerText();
    const QString hint = m_props.hint.value_or(QString());
    if (m_line) {
        m_line->setPlaceholderText(hint);
        const TextInputType type = inputType();
        m_line->setInputMethodHints(type == TextInputType::number  ? Qt::ImhDigitsOnly
                                    : type == TextInputType::phone ? Qt::ImhDialableCharactersOnly
                                                                   : Qt::ImhNone);
    } else if (m_plain) {
        m_plain->setPlaceholderText(hint);
    }
    // A new text scale arrives as a build, so the font is set again here and not only in
    // makeEditor().
    m_editor->setFont(inputStyle().font(media().textScale));
    Semantics::set(m_editor, {.role = QAccessible::EditableText, .label = m_props.label});
    // With a label 16 high, three lines of 20 and padding of 12, this is 16 + 5 + 60 + 24 = 105;
    // the frame starts at 21 and the editor at 33.
    setFixedHeight(qCeil(labelHeight() + kLabelGap + editorHeight() + 2 * kAdultFieldPadY));
    // Repeated from resizeEvent() because a new label, line count or text scale can move the frame
    // without a change of width. toAlignedRect() rounds outwards, so a fractional line height
    // isn't cut.
    m_editor->setGeometry(
        frameRect().adjusted(kAdultFieldPadX, kAdultFieldPadY, -kAdultFieldPadX, -kAdultFieldPadY).toAlignedRect());
    updateGeometry();
    markNeedsPaint();
}

qreal AdultField::labelHeight() const
{
    TextPainter label({.text = m_props.label, .style = adultFieldLabelStyle(), .textScale = media().textScale});
    label.layout();
    return label.height();
}

qreal AdultField::editorHeight() const
{
    const QFontMetricsF metrics(inputStyle().font(media().textScale));
    // A line count of zero or less still gets one line.
    return std::max(1, m_props.maxLines) * metrics.lineSpacing();
}

QRectF AdultField::frameRect() const
{
    const qreal top = labelHeight() + kLabelGap;
    return {0, top, qreal(width()), editorHeight() + 2 * kAdultFieldPadY};
}

bool AdultField::hasEditorFocus() const
{
    return m_editor && m_editor->hasFocus();
}

void AdultField::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (m_editor)
        m_editor->setGeometry(
            frameRect().adjusted(kAdultFieldPadX, kAdultFieldPadY, -kAdultFieldPadX, -kAdultFieldPadY).toAlignedRect());
}

bool AdultField::eventFilter(QObject *watched, QEvent *event)
{
    // The focus belongs to the child editor, but its highlight is painted by this widget, which
    // must therefore be told to repaint. The event itself still goes on to the editor.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        markNeedsPaint();
    return Widget::eventFilter(watched, event);
}

QSize AdultField::sizeHint() const
{
    return QSize(280, qCeil(labelHeight() + kLabelGap + editorHeight() + 2 * kAdultFieldPadY));
}

QSize AdultField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

void AdultField::paint(QPainter &painter)
{
    TextPainter label({.text = m_props.label, .style = adultFieldLabelStyle(), .textScale = media().textScale});
    label.layout(std::max(width(), 1));
    label.paint(painter, QPointF(0, 0));
    const bool focused = hasEditorFocus();
    // Seen through the editor's transparent background. The thicker focus border doesn't shift the
    // text, as the editor's inset doesn't depend on the border width.
    const BoxDecoration frame{.color = T::kWhite,
                              .borderColor = focused ? T::kAccent : AdultPalette::kFrame,
                              .borderWidth = focused ? kAdultFieldFocusBorder : kAdultFieldBorder,
                              .radius = kAdultFieldRadius};
    frame.paint(painter, frameRect());
}
