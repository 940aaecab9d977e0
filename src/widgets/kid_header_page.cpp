/*
 * Builds the page frame from the inside out: header and scroll area share a column, the column
 * becomes the child of a scene, and a layout on the page stretches the scene over it. Escape and
 * the header's back control run the same callback.
 */
#include "widgets/kid_header_page.h"

#include "ui/key_handler.h"
#include "widgets/kid_scene.h"
#include "widgets/scroll_look.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

KidHeaderPage KidHeaderPage::frame(QWidget *page, KidHeader::Props header, QWidget *body)
{
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(0);
    // Copied before header is moved from on the next line, because the key handler below outlives
    // this call and needs its own callback.
    const std::function<void()> back = header.onBack;
    auto *headerWidget = new KidHeader(std::move(header));
    innerColumn->addWidget(headerWidget);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    applyScrollLook(scroll, ScrollLook::kid);
    innerColumn->addWidget(scroll, 1);

    auto *scene = new KidScene({.child = inner, .bg = SceneBg::nightWash, .maxTextScale = 1.3});
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scene);

    KeyHandler::install(page, [back](const QKeyEvent &event) {
        if (event.key() != Qt::Key_Escape || !back)
            return false;
        back();
        return true;
    });
    return {scene, headerWidget};
}
