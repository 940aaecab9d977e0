#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AdultScaffold;
class Details;
class RowGroup;

// Privacy and AI information ("/parent/settings/privacy"): what the guide is,
// the model and where data is kept (read from the configuration once, when the
// page is made), and the rows to the recordings, the data export, closing the
// account, the two legal texts and feedback. The export row is off (and says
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

protected:
    void build() override;

private:
    AdultScaffold *m_scaffold;
    Details *m_details;
    RowGroup *m_links;
    bool m_exporting = false;
};
