#pragma once

#include "ui/widget.h"

#include <QList>

#include <functional>

class KeyHandler;
class PinKey;

// The numeric keypad of the adult screens: digits 1–9 in three rows, then an
// empty cell, 0 and the delete key. It also takes the digits, Backspace and
// Delete from a hardware keyboard (it takes the focus when first shown;
// auto-repeats and releases are ignored). The pad never counts or keeps
// digits: it reports each one and the screen owns the code. With enabled off
// neither keys nor keyboard do anything; a locked pad also looks it (its keys
// fade) and takes no keyboard focus. Taps give the selection haptic and
// the tap sound; the keyboard gives neither.
class PinPad : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        // Called with "0" … "9".
        std::function<void(const QString &)> onDigit;
        std::function<void()> onDelete;
        qreal keySize = 64;
        // Space between keys and rows; the screens pass 0.2 × keySize.
        qreal gap = 12.8;
        bool enabled = true;
        // A lock rather than a short wait: the keys show faded (and do nothing).
        bool locked = false;
    };

    explicit PinPad(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The key labelled "0" … "9" or "删除" (tests and screens find keys by label too).
    [[nodiscard]] PinKey *key(const QString &label) const;
    // Where the empty cell left of "0" lies.
    [[nodiscard]] QRectF emptyCell() const;

    QSize sizeHint() const override;

protected:
    void build() override;

private:
    [[nodiscard]] QRectF cell(int row, int column) const;
    bool handleKey(const QKeyEvent &event);

    Props m_props;
    QList<PinKey *> m_keys;  // "1" … "9", "0", then the delete key
    KeyHandler *m_keysIn;
};
