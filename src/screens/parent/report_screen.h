#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class AdultButton;
class AdultCard;
class AdultField;
class AdultScaffold;
class H3;
class ReportRow;
class SelectRow;
class Soft;
class TextEditingController;

// The parent's feedback form ("/parent/report", query "book": the book it is
// about) with the family's earlier reports. The kind starts as "作品内容" with
// a book, else "功能问题"; the description is sent exactly as typed (empty
// too). While a report is sent the button reads "正在提交…" and is off; on
// success the page goes back (to the book's detail, else the settings) with
// "已提交，我们会在 24 小时内处理"; a refusal shows as a toast and the form keeps
// what was chosen and typed. The history loads when the page is made (and on
// pull-to-refresh with a backend); a failed load only leaves it as it was.
class ReportScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<QString> bookId;
    };

    explicit ReportScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // Where back and a sent report lead.
    [[nodiscard]] QString back() const;
    // The chosen kind.
    [[nodiscard]] QString type() const;
    [[nodiscard]] const QList<QJsonObject> &history() const { return m_history; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // Reloads the history (an ApiError leaves it as it was).
    QCoro::Task<> load();
    // Sends the form as the button does (nothing while a send runs).
    void submit();

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] SelectRow *kindRow() const { return m_kind; }
    [[nodiscard]] AdultField *textField() const { return m_field; }
    [[nodiscard]] AdultButton *submitButton() const { return m_submit; }
    [[nodiscard]] Soft *note() const { return m_note; }
    [[nodiscard]] H3 *historyHeading() const { return m_historyHeading; }
    [[nodiscard]] QList<ReportRow *> historyRows() const;

protected:
    void build() override;

private:
    QCoro::Task<> send();

    Props m_props;
    std::optional<QString> m_type;
    QList<QJsonObject> m_history;
    bool m_historyShown = false;
    bool m_busy = false;
    TextEditingController *m_text;
    AdultScaffold *m_scaffold;
    SelectRow *m_kind;
    AdultField *m_field;
    AdultButton *m_submit;
    Soft *m_note;
    H3 *m_historyHeading;
    QWidget *m_historyHolder;
    AdultCard *m_historyCard = nullptr;
};
