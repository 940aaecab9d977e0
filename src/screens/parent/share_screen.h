#pragma once

#include "data/share_item.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class AdultArt;
class AdultButton;
class AdultCard;
class AdultScaffold;
class AppState;
class H3;
class SelectableText;
class SettingToggle;
class Soft;
class QLabel;
struct Book;

// Sharing one finished book ("/parent/works/:id/share"): read-only online
// links (made with the child's name hidden unless the switch is turned off,
// listed while valid, copied, revoked), and two keepsakes made on this
// device: a tall poster picture (previewed when made) and a printable PDF,
// whose file paths are copied. Nothing opens another application: addresses
// and paths go to the clipboard and stay selectable on the page. Without a
// book of that id only the frame shows, with "作品已删除。" and the way back.
class ShareScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
    };

    explicit ShareScreen(Props props, QWidget *parent = nullptr);
    ~ShareScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    [[nodiscard]] bool hideName() const { return m_hideName; }
    void setHideName(bool hide);
    [[nodiscard]] const std::optional<QString> &lastLink() const { return m_lastLink; }
    [[nodiscard]] bool linkBusy() const { return m_linkBusy; }
    [[nodiscard]] bool posterBusy() const { return m_posterBusy; }
    [[nodiscard]] bool pdfBusy() const { return m_pdfBusy; }
    [[nodiscard]] const QList<ShareItem> &shares() const { return m_shares; }
    [[nodiscard]] const std::optional<QString> &lastExportPath() const { return m_lastExportPath; }
    // The nickname of the book's child, or empty.
    [[nodiscard]] QString authorName() const;

    // The operations behind the controls.
    QCoro::Task<> loadShares();
    QCoro::Task<> create();
    QCoro::Task<> revoke(ShareItem share);
    QCoro::Task<> exportPoster();
    QCoro::Task<> exportPdf();
    // Copies a listed link's address.
    void copyLink(const QString &url);

    // "有效期至 3月9日 · 已匿名": the expiry in local time.
    [[nodiscard]] static QString expiryLine(const ShareItem &share);

    // Parts, for tests.
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Soft *goneNote() const { return m_gone; }
    [[nodiscard]] QList<QWidget *> cards() const { return m_cards; }
    [[nodiscard]] Soft *authorText() const { return m_author; }
    [[nodiscard]] SettingToggle *hideNameToggle() const { return m_toggle; }
    [[nodiscard]] AdultButton *createButton() const { return m_create; }
    [[nodiscard]] SelectableText *linkText() const { return m_link; }
    [[nodiscard]] Soft *sharesCaption() const { return m_caption; }
    [[nodiscard]] QWidget *shareList() const { return m_list; }
    [[nodiscard]] AdultButton *posterButton() const { return m_poster; }
    [[nodiscard]] AdultButton *pdfButton() const { return m_pdf; }
    [[nodiscard]] Soft *exportLine() const { return m_exportLine; }
    [[nodiscard]] SelectableText *exportPathText() const { return m_exportPath; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state() const;
    [[nodiscard]] std::shared_ptr<Book> book() const;
    void launch(QCoro::Task<> task);
    void buildShares();

    Props m_props;
    bool m_hideName = true;
    std::optional<QString> m_lastLink;
    bool m_linkBusy = false;
    bool m_posterBusy = false;
    bool m_pdfBusy = false;
    bool m_loaded = false;
    QList<ShareItem> m_shares;
    std::optional<QString> m_lastExportPath;
    std::optional<QString> m_lastExportLabel;
    QString m_sharesShown;
    QPointer<AppState> m_watched;

    AdultScaffold *m_scaffold;
    AdultArt *m_cover;
    H3 *m_title;
    Soft *m_author;
    SettingToggle *m_toggle;
    AdultButton *m_create;
    SelectableText *m_link;
    QWidget *m_divider;
    Soft *m_caption;
    QWidget *m_list;
    AdultButton *m_poster;
    AdultButton *m_pdf;
    Soft *m_exportLine;
    SelectableText *m_exportPath;
    Soft *m_gone;
    QList<QWidget *> m_cards;
};
