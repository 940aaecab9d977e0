#pragma once

#include "ui/text_editing_controller.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class TextBlock;

// A labelled text field of the parent area: the caption above, then a white
// field with a rounded outline (2 wide ink, 3 wide orange while focused) of
// `maxLines` lines. It edits the caller's controller; every edit passes the
// input formatters and then reaches onChanged. Without a keyboard type a
// one-line field takes plain text and a taller one is multi-line.
class AdultField : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        // Owned by the calling screen; must outlive the field's use of it.
        QPointer<TextEditingController> controller;
        std::optional<TextInputType> keyboardType;
        int maxLines = 1;
        std::optional<QString> hint;
        QList<TextInputFormatter> inputFormatters;
        std::function<void(const QString &)> onChanged;
    };

    explicit AdultField(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The keyboard the field asks for (the default follows maxLines).
    [[nodiscard]] TextInputType inputType() const;
    [[nodiscard]] bool isMultiline() const { return inputType() == TextInputType::multiline; }
    // The editor inside the frame: a QLineEdit or a QPlainTextEdit.
    [[nodiscard]] QWidget *editor() const { return m_editor; }
    [[nodiscard]] bool hasEditorFocus() const;
    [[nodiscard]] QRectF frameRect() const;
    // Types text as the user would: it passes the formatters and reaches the controller.
    void edit(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeEditor();
    void showControllerText();
    [[nodiscard]] QString editorText() const;
    [[nodiscard]] qreal editorHeight() const;
    [[nodiscard]] qreal labelHeight() const;

    Props m_props;
    QPointer<TextEditingController> m_bound;
    QMetaObject::Connection m_controllerConnection;
    QWidget *m_editor = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    bool m_applying = false;
};
