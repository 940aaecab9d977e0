/*
 * Arranges up to four adopted child widgets for a given width and reports the height they take.
 * One routine does the arithmetic for both purposes: heightForWidth() and sizeHint() run it
 * without moving anything, while build() and resizeEvent() run it again and set the geometries, so
 * the measured height and the placed layout agree. New props ask for new geometry and a rebuild,
 * which lead back into that routine.
 */
#include "widgets/story_dock.h"

#include "ui/layout.h"
#include "widgets/preferred_size.h"
#include "widgets/round_button.h"

#include <QtMath>

namespace {

QSize hintOf(const QWidget *w)
{
    return preferredSize(w);
}

int heightAt(const QWidget *w, int width)
{
    return preferredHeight(w, width);
}

void put(QWidget *w, int x, int y, int width, int height, bool apply)
{
    if (w && apply)
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

}  // namespace

StoryDock::StoryDock(Props props, QWidget *parent)
    : Widget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProps(props);
}

void StoryDock::setProps(Props props)
{
    // The old widget is deleted as soon as another pointer, or null, takes its slot; passing the
    // same pointer again keeps it. The QPointer turns null by itself if the widget dies elsewhere,
    // and the delete then does nothing.
    auto adopt = [this](QPointer<QWidget> &slot, QWidget *w) {
        if (slot != w) {
            delete slot.data();
            slot = w;
            if (w) {
                w->setParent(this);
                w->show();
            }
        }
    };
    adopt(m_back, props.back);
    adopt(m_content, props.content);
    adopt(m_actions, props.actions);
    adopt(m_status, props.status);
    m_stackActions = props.stackActions;
    updateGeometry();
    requestBuild();
}

int StoryDock::arrange(int width, bool apply) const
{
    // A part its owner hid takes no room.
    const auto present = [](const QPointer<QWidget> &w) -> QWidget * {
        return w && !w->isHidden() ? w.data() : nullptr;
    };
    QWidget *const back_ = present(m_back);
    QWidget *const content_ = present(m_content);
    QWidget *const actions_ = present(m_actions);
    QWidget *const status_ = present(m_status);
    const QSize back = hintOf(back_);
    const QSize actions = hintOf(actions_);
    const QSize status = hintOf(status_);
    if (layoutOf(this) == DeviceLayout::phone) {
        const int contentH = heightAt(content_, width);
        put(content_, 0, 0, width, contentH, apply);
        const int top = contentH + (content_ ? 6 : 0);
        const int rowH = std::max({back.height(), actions.height(), status.height()});
        put(back_, 0, top + (rowH - back.height()) / 2, back.width(), back.height(), apply);
        put(status_, width - status.width(), top + (rowH - status.height()) / 2, status.width(), status.height(),
            apply);
        // The actions are centred in the gap between back and status, not in the full width. At
        // width 360 with back 48, status 60 and actions 200 the gap runs from 56 to 292 and the
        // actions start at 74; wider ones shrink to 236.
        const int left = back.width() + 8;
        const int right = width - status.width() - 8;
        const int aw = std::min(actions.width(), std::max(0, right - left));
        put(actions_, left + (right - left - aw) / 2, top + (rowH - actions.height()) / 2, aw, actions.height(), apply);
        return top + rowH;
    }
    int right = width;
    if (status_) {
        right -= status.width();
    }
    const int statusX = right;
    if (actions_ && !m_stackActions)
        right -= 6 + actions.width();
    const int actionsX = right;
    if (status_)
        right -= 6;
    const int contentX = back.width() + (back_ ? 6 : 0);
    // Content gets what the other parts leave. At width 800 with back 48, status 60 and actions
    // 100, the actions start at 634 and content spans 54 to 628, so 574; with stacked actions it
    // reaches 734, so 680.
    const int contentW = std::max(0, (actions_ && !m_stackActions ? actionsX - 6 : right) - contentX);
    const int contentH = heightAt(content_, contentW);
    int rowH = std::max({back.height(), contentH, status.height()});
    if (!m_stackActions)
        rowH = std::max(rowH, actions.height());
    put(back_, 0, (rowH - back.height()) / 2, back.width(), back.height(), apply);
    put(content_, contentX, (rowH - contentH) / 2, contentW, contentH, apply);
    put(status_, statusX, (rowH - status.height()) / 2, status.width(), status.height(), apply);
    if (!m_stackActions) {
        put(actions_, actionsX, (rowH - actions.height()) / 2, actions.width(), actions.height(), apply);
        return rowH;
    }
    // Stacked actions are cut to the dock's width and centred, 4 below the row.
    const int aw = std::min(actions.width(), width);
    put(actions_, (width - aw) / 2, rowH + 4, aw, actions.height(), apply);
    return rowH + (actions_ ? 4 + actions.height() : 0);
}

int StoryDock::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize StoryDock::sizeHint() const
{
    return {640, heightForWidth(640)};
}

void StoryDock::build()
{
    arrange(width(), true);
}

void StoryDock::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    arrange(width(), true);
}
