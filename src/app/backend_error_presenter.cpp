/*
 * Registers two lambdas with the task guard, one giving an ApiError's text and one testing for
 * status 0.
 */
#include "app/backend_error_presenter.h"

#include "data/api_error.h"
#include "ui/task_guard.h"

void presentBackendErrors()
{
    TaskGuard::presentStandardErrors<ApiError>([](const ApiError &e) { return e.message(); },
                                               [](const ApiError &e) { return e.status() == 0; });
}

namespace {
// The comma operator runs the call first, then yields true as the value.
[[maybe_unused]] const bool kBackendErrorsPresentedAtLoad = (presentBackendErrors(), true);
}  // namespace
