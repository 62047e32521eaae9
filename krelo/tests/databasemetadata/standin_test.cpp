#include "metadatatest.hpp"
