/*
 * Makes and ends ShownViews where SignatureListEntry is complete, as its OwnedArray needs.
 */
#include "app/control/common/ShownViews.h"

#include "views/signatures/SignatureListEntry.h"

ShownViews::ShownViews() = default;

ShownViews::~ShownViews() = default;
