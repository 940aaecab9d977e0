#pragma once

#include "fake_platform.h"

#include "data/book.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class AppState;
class QWidget;
class VellowenApp;

// The main screens of the application as a person leaves them standing: the
// whole root widget in demonstration mode, opened at the screen's location
// with the state that screen needs (a signed-in family with one child and
// books, or nothing for the sign-in page). Shared by the idle test and the
// idle benchmark; it runs on whatever clock is installed.
//
//     IdleScreenApp app(QStringLiteral("story-page"));
//     app.show(QSize(1440, 900));
//     ... move the clock on until app.settled() ...
class IdleScreenApp
{
public:
    struct Screen
    {
        QString name;
        // The screen keeps moving on its own while shown (a guide's drift, a
        // twinkle): it idles at the cost of that motion, not at none.
        bool ambient = false;
    };
    // sign-in, home, story-choosing, story-page, reader, shelf, parent-overview, gate, settings.
    [[nodiscard]] static const QList<Screen> &screens();
    [[nodiscard]] static QStringList names();

    explicit IdleScreenApp(const QString &screen);
    ~IdleScreenApp();
    IdleScreenApp(const IdleScreenApp &) = delete;
    IdleScreenApp &operator=(const IdleScreenApp &) = delete;

    // Builds the root at the screen's location and shows it at this size.
    void show(QSize size);
    // The screen is up and done with what opening it started (a cover, the
    // guide's first line, a page coming in): from here it waits for a person.
    [[nodiscard]] bool settled() const;
    [[nodiscard]] QString location() const { return m_location; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QWidget *window() const;
    [[nodiscard]] AppState &state() { return *m_state; }

private:
    QString m_name;
    QString m_location;
    FakePlatform m_platform;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<VellowenApp> m_root;
};
