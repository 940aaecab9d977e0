/*
 * Builds a binding whose routes see one fixed view, chosen by demoMode, and always report parent
 * access as closed.
 */
#include "app/stand_in_binding.h"

AppBinding standInBinding(bool demoMode)
{
    AppBinding binding;
    const RedirectView view = demoMode ? RedirectView{.signedIn = true, .hasPin = true, .hasChildren = true}
                                       : RedirectView{};
    binding.routes.view = [view] { return view; };
    binding.routes.parentAccessOpen = [] { return false; };
    return binding;
}
