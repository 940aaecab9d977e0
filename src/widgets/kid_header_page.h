#pragma once

#include "widgets/kid_header.h"

class KidScene;
class QWidget;

// The frame of a child-side page under a header, on the night-washed scene:
// a KidHeader with the given props on top, then a scroll area (kid look)
// holding body, the scene filling page. Escape does what the header's back
// control does.
struct KidHeaderPage
{
    KidScene *scene;
    KidHeader *header;

    [[nodiscard]] static KidHeaderPage frame(QWidget *page, KidHeader::Props header, QWidget *body);
};
