#include "widgets/story_dock.h"

#include "core/layout.h"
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
    const QSize back = hintOf(m_back);
    const QSize actions = hintOf(m_actions);
    const QSize status = hintOf(m_status);
    if (layoutOf(this) == DeviceLayout::phone) {
        const int contentH = heightAt(m_content, width);
        put(m_content, 0, 0, width, contentH, apply);
        const int top = contentH + (m_content ? 6 : 0);
        const int rowH = std::max({back.height(), actions.height(), status.height()});
        put(m_back, 0, top + (rowH - back.height()) / 2, back.width(), back.height(), apply);
        put(m_status, width - status.width(), top + (rowH - status.height()) / 2, status.width(), status.height(),
            apply);
        const int left = back.width() + 8;
        const int right = width - status.width() - 8;
        const int aw = std::min(actions.width(), std::max(0, right - left));
        put(m_actions, left + (right - left - aw) / 2, top + (rowH - actions.height()) / 2, aw, actions.height(), apply);
        return top + rowH;
    }
    int right = width;
    if (m_status) {
        right -= status.width();
    }
    const int statusX = right;
    if (m_actions && !m_stackActions)
        right -= 6 + actions.width();
    const int actionsX = right;
    if (m_status)
        right -= 6;
    const int contentX = back.width() + (m_back ? 6 : 0);
    const int contentW = std::max(0, (m_actions && !m_stackActions ? actionsX - 6 : right) - contentX);
    const int contentH = heightAt(m_content, contentW);
    int rowH = std::max({back.height(), contentH, status.height()});
    if (!m_stackActions)
        rowH = std::max(rowH, actions.height());
    put(m_back, 0, (rowH - back.height()) / 2, back.width(), back.height(), apply);
    put(m_content, contentX, (rowH - contentH) / 2, contentW, contentH, apply);
    put(m_status, statusX, (rowH - status.height()) / 2, status.width(), status.height(), apply);
    if (!m_stackActions) {
        put(m_actions, actionsX, (rowH - actions.height()) / 2, actions.width(), actions.height(), apply);
        return rowH;
    }
    const int aw = std::min(actions.width(), width);
    put(m_actions, (width - aw) / 2, rowH + 4, aw, actions.height(), apply);
    return rowH + (m_actions ? 4 + actions.height() : 0);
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
