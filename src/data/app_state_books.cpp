// Children, books and drafts.
#include "data/app_state.h"

const Child *AppState::activeChild() const
{
    if (m_activeChildId) {
        for (const Child &child : m_children) {
            if (child.id == *m_activeChildId)
                return &child;
        }
    }
    return m_children.isEmpty() ? nullptr : &m_children.first();
}

QCoro::Task<> AppState::refreshBooks()
{
    // Stand-in until the books work: the full behaviour first loads the active
    // child's books and collectibles from the server.
    if (activeChild())
        changed();
    co_return;
}
