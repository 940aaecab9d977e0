#include "mac_accessibility_settings.h"

#import <AppKit/AppKit.h>

#include <QMetaObject>
#include <QPointer>

MacAccessibilitySettings::MacAccessibilitySettings(QObject *parent)
    : AccessibilitySettings(parent)
{
}

MacAccessibilitySettings::~MacAccessibilitySettings()
{
    if (m_observer) {
        [[[NSWorkspace sharedWorkspace] notificationCenter] removeObserver:(__bridge id)m_observer];
        CFRelease(m_observer);
    }
}

void MacAccessibilitySettings::start()
{
    if (m_observer)
        return;
    QPointer<MacAccessibilitySettings> self(this);
    // Posted on the main thread, where this object lives.
    id token = [[[NSWorkspace sharedWorkspace] notificationCenter]
        addObserverForName:NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification
                    object:nil
                     queue:[NSOperationQueue mainQueue]
                usingBlock:^(NSNotification *) {
                    if (self)
                        self->read();
                }];
    m_observer = (void *)CFBridgingRetain(token);
    read();
}

void MacAccessibilitySettings::read()
{
    // A property read of the shared workspace: no wait worth a worker.
    const bool reduce = [[NSWorkspace sharedWorkspace] accessibilityDisplayShouldReduceMotion];
    setValues({.reduceMotion = reduce, .textScale = 1.0});
}
