/*
 * Judges from pixels and geometry whether a window's controls can be seen and reached.
 * composeWindow() renders the whole window, saves the picture, then renders each control alone and
 * compares the two, leaving out pixels that are clipped, covered by overlay entries or too
 * translucent. Controls with too small a share of matching pixels are listed as unseen.
 * controlsInReachFaults() instead takes the controls it is given and checks visibility, bounds,
 * overlap and scroll bars, returning texts. Both first let pending events run, and both use
 * isComposedControl() to decide what counts as a control.
 */
#include "window_composition.h"

#include "ui/overlay_entry.h"
#include "ui/semantics.h"
#include "ui/widget.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Pixels the control paints at least this opaque are compared.
constexpr int kComposeMinAlpha = 230;

bool composeActsByRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

void composeSettle()
{
    // Handling one event may post another, such as a layout request, so several rounds are run.
    // The fixed count ends the wait even when events keep coming.
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The widget that paints a control: the control itself when it is a kit
// widget, else its nearest kit ancestor (a hit target inside painted chips,
// the editor inside a painted field).
QWidget *composePaintedControl(QWidget *control, QWidget *window)
{
    // Stops short of the window, so the window itself is never taken as the painter of a control.
    for (QWidget *w = control; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<Widget *>(w))
            return w;
    }
    return control;
}

// Opacity effects multiply along the parent chain up to the window: 0.5 inside 0.8 gives 0.4.
// Disabled effects do not count.
double composeOpacity(const QWidget *widget)
{
    double opacity = 1.0;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()); effect && effect->isEnabled())
            opacity *= effect->opacity();
        if (w->isWindow())
            break;
    }
    return opacity;
}

QRect composePaintedRect(const QWidget *widget)
{
    if (auto *kit = qobject_cast<const Widget *>(widget))
        return kit->paintedRect();
    return widget->rect();
}

// The control alone: what paint() draws over the painted rectangle, then its
// children in stacking order. The image's (0, 0) is the painted rectangle's
// top-left.
QImage composeOwnRendering(QWidget *control)
{
    const QRect area = composePaintedRect(control);
    auto *kit = qobject_cast<Widget *>(control);
    if (!kit) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Without a window background, places the control leaves unpainted stay transparent and
        // later drop out of the comparison.
        QWidget::RenderFlags flags = QWidget::DrawChildren;
        if (control->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        control->render(&image, QPoint(), QRegion(), flags);
        return image;
    }
    QImage image = kit->renderPainted(1.0);
    image.setDevicePixelRatio(1.0);
    QPainter painter(&image);
    // Maps the control's own (0, 0) into the image: a painted rectangle starting at (-4, -4) puts
    // it at (4, 4).
    const QPoint origin = -area.topLeft();
    if (control->autoFillBackground())
        painter.fillRect(QRect(origin, control->size()), control->palette().brush(control->backgroundRole()));
    for (QObject *object : control->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // Asks for visibility relative to the control, so only children hidden within it are left
        // out. A child that is a window is not part of this picture.
        if (!child || child->isWindow() || !child->isVisibleTo(control))
            continue;
        QWidget::RenderFlags flags = QWidget::DrawChildren;
        if (child->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        child->render(&painter, origin + child->pos(), QRegion(), flags);
    }
    return image;
}

// Where the control may show at all: the window, scroll viewports and
// overflow boundaries cut what lies beyond them.
QRect composeClip(const QWidget *control, const QWidget *window)
{
    QRect clip = window->rect();
    // Starts at the parent, so the control's own bounds never cut it. Each boundary can only
    // shrink the clip, which therefore stays inside the window.
    for (const QWidget *w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
        // A direct child of a scroll area is treated as its viewport.
        const bool viewport = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()) != nullptr;
        if (viewport || Widget::isOverflowBoundary(w))
            clip &= QRect(w->mapTo(window, QPoint()), w->size());
    }
    return clip;
}

const OverlayEntry *composeEntryOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *entry = qobject_cast<const OverlayEntry *>(w))
            return entry;
    }
    return nullptr;
}

// Overlay entries stacked above the control, in window coordinates.
QList<QRect> composeCovers(const QWidget *control, const QWidget *window, const QList<OverlayEntry *> &entries)
{
    QList<QRect> covers;
    // Null when the control lies in the page itself; then every visible entry counts as a cover.
    const OverlayEntry *own = composeEntryOf(control);
    for (OverlayEntry *entry : entries) {
        if (entry == own || !entry->isVisible())
            continue;
        // Stacking order can be read from the child list only among siblings. An entry with
        // another parent counts as a cover without this check.
        if (own && own->parentWidget() == entry->parentWidget()) {
            const QObjectList &siblings = own->parentWidget()->children();
            if (siblings.indexOf(entry) < siblings.indexOf(own))
                continue;  // beneath the control's own entry
        }
        const QRect painted = entry->paintedRect();
        covers << QRect(entry->mapTo(window, painted.topLeft()), painted.size());
    }
    return covers;
}

// The first name found wins: the control's own semantics label, its accessible name, a labelled
// descendant, then the object name, which may be empty.
QString composeName(const QWidget *control)
{
    if (const Semantics::Props *node = Semantics::of(control); node && !node->label.isEmpty())
        return node->label;
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    for (const QWidget *child : control->findChildren<QWidget *>()) {
        if (const Semantics::Props *node = Semantics::of(child); node && !node->label.isEmpty())
            return node->label;
    }
    return control->objectName();
}

}  // namespace

bool isComposedControl(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    // A semantics node marked hidden rules the widget out at once. A node with another role and no
    // toggled state decides nothing, and the focus policy below does.
    if (const Semantics::Props *node = Semantics::of(widget)) {
        if (node->hidden)
            return false;
        if (composeActsByRole(node->role) || node->toggled)
            return true;
    }
    // Tests the tab bit alone: StrongFocus contains it, while ClickFocus does not.
    if (!(widget->focusPolicy() & Qt::TabFocus))
        return false;
    // A plain scroll view is no control (text editors are scroll views too).
    if (qobject_cast<const QAbstractScrollArea *>(widget))
        return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
    return true;
}

QString UnseenControl::describe() const
{
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6: %7% of %8 pixels as painted")
        .arg(className, name)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(qRound(matched * 100))
        .arg(compared);
}

QString ComposedWindow::failureMessage() const
{
    QStringList lines;
    lines << QStringLiteral("%1 (%2): %3 of %4 control(s) not seen:")
                 .arg(QFileInfo(path).completeBaseName(), path)
                 .arg(unseen.size())
                 .arg(controlsChecked);
    for (const UnseenControl &control : unseen)
        lines << QStringLiteral("  ") + control.describe();
    return lines.join(QLatin1Char('\n'));
}

QString composedPictureFolder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    QDir build = dir;
    // Looks in the executable's folder and up to four folders above it for the build root. When
    // none matches, the executable's own folder is used.
    for (int up = 0; up < 5; ++up) {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) {
            build = dir;
            break;
        }
        if (!dir.cdUp())
            break;
    }
    return build.filePath(QStringLiteral("composed"));
}

ComposedWindow composeWindow(QWidget *widget, const QString &name, ComposeOptions options)
{
    ComposedWindow out;
    QWidget *window = widget->window();
    // A hidden window is shown and stays shown afterwards, because visibility decides which
    // controls are found.
    if (!window->isVisible())
        window->show();
    composeSettle();

    out.image = QImage(window->size(), QImage::Format_ARGB32_Premultiplied);
    // At ratio 1 a widget coordinate is also a pixel index, which the comparison below relies on.
    out.image.setDevicePixelRatio(1.0);
    out.image.fill(Qt::transparent);
    window->render(&out.image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);

    const QString folder = composedPictureFolder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The path stays empty when the picture cannot be saved; the comparison goes on regardless.
    if (out.image.save(path))
        out.path = path;

    // The controls, each judged once through the widget that paints it.
    QList<QWidget *> controls;
    for (QWidget *candidate : window->findChildren<QWidget *>()) {
        if (!isComposedControl(candidate))
            continue;
        QWidget *painted = composePaintedControl(candidate, window);
        // Several hit targets may share one painting widget, which must be judged and counted
        // once.
        if (!controls.contains(painted))
            controls << painted;
    }
    const QList<OverlayEntry *> entries = window->findChildren<OverlayEntry *>();

    for (QWidget *control : controls) {
        const QImage own = composeOwnRendering(control);
        const QRect area = composePaintedRect(control);
        const QPoint origin = control->mapTo(window, area.topLeft());
        const QRect clip = composeClip(control, window);
        const QList<QRect> covers = composeCovers(control, window, entries);
        const double opacity = composeOpacity(control);
        // A faded control blends with what lies behind it, so its colours may differ by that much
        // more: opacity 0.8 adds 51 to the tolerance.
        const int tolerance = options.tolerance + int(std::lround((1.0 - opacity) * 255));

        int compared = 0;
        int matched = 0;
        for (int y = 0; y < own.height(); ++y) {
            const auto *ownLine = reinterpret_cast<const QRgb *>(own.constScanLine(y));
            const int wy = origin.y() + y;
            if (wy < 0 || wy >= out.image.height())
                continue;
            const auto *windowLine = reinterpret_cast<const QRgb *>(out.image.constScanLine(wy));
            for (int x = 0; x < own.width(); ++x) {
                const QRgb mine = ownLine[x];
                // More translucent pixels take on the colour behind them and would differ even
                // when the control is in plain view.
                if (qAlpha(mine) < kComposeMinAlpha)
                    continue;
                const QPoint at(origin.x() + x, wy);
                // The clip lies inside the window, so this check also keeps at.x() a valid index
                // into windowLine.
                if (!clip.contains(at))
                    continue;
                // Pixels beneath an overlay entry are not held against the control, so a page
                // under an open overlay does not fail for it.
                if (std::any_of(covers.cbegin(), covers.cend(), [&](const QRect &r) { return r.contains(at); }))
                    continue;
                // Premultiplied channels are scaled back before comparing: 46 stored at alpha 230
                // stands for 51.
                const QRgb a = qUnpremultiply(mine);
                const QRgb b = qUnpremultiply(windowLine[at.x()]);
                ++compared;
                if (std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
                    && std::abs(qBlue(a) - qBlue(b)) <= tolerance)
                    ++matched;
            }
        }
        // Too few comparable pixels allow no verdict, so the control is neither counted as checked
        // nor reported.
        if (compared < options.minCompared)
            continue;
        ++out.controlsChecked;
        // With 450 of 500 pixels matching the share is 0.9, which passes if minMatched is 0.9 or
        // less.
        const double share = double(matched) / compared;
        if (share >= options.minMatched)
            continue;
        out.unseen << UnseenControl{.className = QString::fromLatin1(control->metaObject()->className()),
                                    .name = composeName(control),
                                    .rect = QRect(origin, area.size()),
                                    .matched = share,
                                    .compared = compared};
    }
    return out;
}

namespace {

QString reachName(const QWidget *widget)
{
    const Semantics::Props *semantics = Semantics::of(widget);
    const QString label = semantics && !semantics->label.isEmpty() ? semantics->label : widget->accessibleName();
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
           + (label.isEmpty() ? widget->objectName() : label) + QLatin1Char('"');
}

// Uses the widget's full geometry, not the painted rectangle that the pixel comparison works with.
QRect reachRect(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Whether upper paints over lower: the branches of their nearest common
// ancestor stack in the order of its children (raise() moves one last).
bool reachStackedAbove(const QWidget *upper, const QWidget *lower)
{
    for (const QWidget *a = upper; a; a = a->parentWidget()) {
        const QWidget *parent = a->parentWidget();
        if (!parent)
            break;
        // Climbing from upper, the first parent that also holds lower is their nearest common
        // ancestor.
        if (!parent->isAncestorOf(lower))
            continue;
        const QWidget *b = lower;
        // Finds lower's branch under that ancestor. This relies on neither widget containing the
        // other, which the caller rules out beforehand.
        while (b->parentWidget() != parent)
            b = b->parentWidget();
        const QObjectList &order = parent->children();
        // Later children paint on top: a branch at index 5 stands above one at index 2.
        return order.indexOf(const_cast<QWidget *>(a)) > order.indexOf(const_cast<QWidget *>(b));
    }
    return false;
}

}  // namespace

// An empty result means no fault was found. A missing or hidden control gets one entry and skips
// the geometry checks.
QStringList controlsInReachFaults(QWidget *window, const QList<QWidget *> &controls)
{
    composeSettle();
    QWidget *top = window->window();
    QStringList faults;
    for (QWidget *control : controls) {
        if (!control) {
            faults << QStringLiteral("a control is missing");
            continue;
        }
        const QString name = reachName(control);
        if (!control->isVisible()) {
            faults << name + QStringLiteral(" is not shown");
            continue;
        }
        const QRect box = reachRect(control, top);
        if (!top->rect().contains(box))
            faults << name
                          + QStringLiteral(" at %1,%2 %3x%4 lies outside the window %5x%6")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(top->width())
                                .arg(top->height());
        // Checks the ancestors between control and window, and stops at the nearest one that cuts
        // it, so a single cut is not repeated for those further out.
        for (QWidget *up = control->parentWidget(); up && up != top; up = up->parentWidget()) {
            const QRect room = reachRect(up, top);
            if (!room.contains(box)) {
                faults << name + QStringLiteral(" is cut by ") + reachName(up)
                              + QStringLiteral(" (%1,%2 %3x%4 in %5,%6 %7x%8)")
                                    .arg(box.x())
                                    .arg(box.y())
                                    .arg(box.width())
                                    .arg(box.height())
                                    .arg(room.x())
                                    .arg(room.y())
                                    .arg(room.width())
                                    .arg(room.height());
                break;
            }
        }
    }
    // Another control standing over a needed one.
    const QList<QWidget *> all = top->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (!control || !control->isVisible())
            continue;
        const QRect box = reachRect(control, top);
        for (QWidget *other : all) {
            // A control's own parts and the containers around it overlap it by nature, so only
            // unrelated controls can cover it.
            if (other == control || !other->isVisible() || !isComposedControl(other) || control->isAncestorOf(other)
                || other->isAncestorOf(control))
                continue;
            // Overlay entries and widgets that let the mouse through are not counted as covering.
            if (qobject_cast<OverlayEntry *>(other) || other->testAttribute(Qt::WA_TransparentForMouseEvents)
                || !reachStackedAbove(other, control))
                continue;
            const QRect overlap = reachRect(other, top).intersected(box);
            // Overlap must exceed 2 pixels both ways: a strip 2 wide and 40 high is tolerated,
            // while 3 by 3 is a fault.
            if (overlap.width() > 2 && overlap.height() > 2)
                faults << reachName(other) + QStringLiteral(" covers ") + reachName(control);
        }
    }
    for (QAbstractScrollArea *scroll : top->findChildren<QAbstractScrollArea *>()) {
        // A list that scrolls inside the page is no page that scrolls.
        const bool holdsNeeded = std::any_of(controls.begin(), controls.end(), [scroll](QWidget *control) {
            return control && scroll->isAncestorOf(control);
        });
        if (!scroll->isVisible() || !holdsNeeded)
            continue;
        for (QWidget *bar : {static_cast<QWidget *>(scroll->verticalScrollBar()),
                             static_cast<QWidget *>(scroll->horizontalScrollBar())}) {
            // A visible bar is the sign that the content does not fit, even if the needed control
            // is in view at the current position.
            if (bar && bar->isVisible())
                faults << QStringLiteral("the page scrolls: a scroll bar of ") + reachName(scroll)
                              + QStringLiteral(" shows");
        }
    }
    // The same text can arise twice, for instance when a control is listed twice or when two
    // covering widgets share a class and name.
    faults.removeDuplicates();
    return faults;
}
