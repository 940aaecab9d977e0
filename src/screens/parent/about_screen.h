#pragma once

#include "ui/widget.h"

#include <QString>

class AdultScaffold;
class Details;
class RowGroup;

// The product name, the version line and the app filing number. Reachable
// before sign-in (the sign-in page pushes it); the links to the privacy page
// and to feedback show only while parent access is open.
class AboutScreen : public Widget
{
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);

    // What the filing row shows: the configured number as it is (also when
    // empty), or "待填正式备案号" when none is configured.
    [[nodiscard]] static QString filingText(const std::optional<QString> &configured);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Details *details() const { return m_details; }
    // nullptr unless parent access was open when the page was built.
    [[nodiscard]] RowGroup *links() const { return m_links; }

    // Back: to the page below when there is one, else to the privacy page
    // (parent access open), to the child's home (signed in, parent access
    // closed) or to sign-in (nobody signed in).
    void back();

private:
    void go(const QString &location);

    AdultScaffold *m_scaffold;
    Details *m_details;
    RowGroup *m_links = nullptr;
};
