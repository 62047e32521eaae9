// Found beside the thrower module by directory-relative loading.

#include "moduleapi.hpp"

OVRA_TEST_EXPORT int ovra_test_beside_id() { return 4711; }
