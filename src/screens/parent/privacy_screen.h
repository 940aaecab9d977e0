#pragma once

#include "data/app_state.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AdultButton;
class AdultCard;
class AdultScaffold;
class Details;
class Para;
class RowGroup;

// Privacy and AI information ("/parent/settings/privacy"): what the guide is,
// the model and where data is kept (read from the configuration once, when the
// page is made), and the rows to the recordings, the data export, closing the
// account, the two legal texts and feedback; above them, after a start that
// found the stored state damaged, what can be brought back of its kept copy. The export row is off (and says
// so) while an export runs; a failed export is told as a toast.
class PrivacyScreen : public Widget
{
    Q_OBJECT
public:
    explicit PrivacyScreen(QWidget *parent = nullptr);

    // A configured value, or the fallback when it is absent or empty.
    [[nodiscard]] static QString shownValue(const std::optional<QString> &configured, const QString &fallback);

    // Runs the export as its row does (nothing while one runs).
    void startExport();
    [[nodiscard]] bool exporting() const { return m_exporting; }

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Details *details() const { return m_details; }
    [[nodiscard]] RowGroup *links() const { return m_links; }
    // The card about a stored state that could not be read completely: shown
    // when this start found one, or while its kept copy holds what is
    // missing here; its button brings that back.
    [[nodiscard]] AdultCard *recoveryCard() const { return m_recovery; }
    [[nodiscard]] AdultButton *recoveryButton() const { return m_recoveryButton; }
    // What the button does.
    void restoreKept();

protected:
    void build() override;

private:
    void refreshRecovery();

    AdultScaffold *m_scaffold;
    AdultCard *m_recovery;
    Para *m_recoveryText;
    AdultButton *m_recoveryButton;
    AppState::KeptStateGain m_gain;
    Details *m_details;
    RowGroup *m_links;
    bool m_exporting = false;
};
