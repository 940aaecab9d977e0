#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Marks work as running for as long as the flag object lives: the
// constructor sets the owner's flag and the destructor clears it, on every
// path out of a coroutine (return, exception, destruction of a suspended
// task). When the owner is gone by then, nothing is touched. onChange runs
// after each change (typically the owner's requestBuild()).
//
//     QCoro::Task<> Screen::save()
//     {
//         BusyFlag busy(this, m_saving, [this] { requestBuild(); });
//         co_await …;
//     }
class BusyFlag
{
public:
    BusyFlag(QObject *owner, bool &flag, std::function<void()> onChange = {})
        : m_owner(owner)
        , m_flag(&flag)
        , m_onChange(std::move(onChange))
    {
        *m_flag = true;
        if (m_onChange)
            m_onChange();
    }
    ~BusyFlag()
    {
        if (!m_owner)
            return;
        *m_flag = false;
        if (m_onChange)
            m_onChange();
    }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

private:
    QPointer<QObject> m_owner;
    bool *m_flag;
    std::function<void()> m_onChange;
};
