// Needs a function that no library offers, as a component built against
// another runtime would: loading it fails with the loader's "undefined symbol".

#include "moduleapi.hpp"

void ovra_test_function_nobody_defines();

OVRA_TEST_EXPORT void ovra_test_unresolved_entry() { ovra_test_function_nobody_defines(); }
