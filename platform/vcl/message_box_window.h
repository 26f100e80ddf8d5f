// The toolkit's own modal message box. Nested boxes show as well: each runs its own loop.
#pragma once

#include <memory>

#include "platform/vcl/forms.h"

std::unique_ptr<TMessageBoxPresenter> NewToolkitMessageBoxPresenter();
