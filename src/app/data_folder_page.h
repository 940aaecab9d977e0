#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>

class AdultButton;
class AdultCard;
class SelectableText;
class TextBlock;

// What the window shows instead of the application when its data folder
// cannot be written (read-only, full, not this user's): in the parent's
// words, that nothing could be kept and where the folder is, with "再试一次"
// and "退出". Nothing in the folder is touched. The host calls retried(false)
// after a try that failed again; a try that worked replaces the page.
class DataFolderPage : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString folder;
        std::function<void()> onRetry;
        std::function<void()> onQuit;
    };

    explicit DataFolderPage(Props props, QWidget *parent = nullptr);

    // A retry that found the folder still not writable: says so.
    void retryFailed();

    [[nodiscard]] AdultButton *retryButton() const { return m_retry; }
    [[nodiscard]] AdultButton *quitButton() const { return m_quit; }
    [[nodiscard]] SelectableText *folderText() const { return m_folder; }
    [[nodiscard]] TextBlock *stillText() const { return m_still; }
    [[nodiscard]] static QString explanation();

protected:
    void paint(QPainter &painter) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCard();

    Props m_props;
    AdultCard *m_card;
    SelectableText *m_folder;
    TextBlock *m_still;
    AdultButton *m_retry;
    AdultButton *m_quit;
    int m_failedRetries = 0;
};
