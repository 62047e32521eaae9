#pragma once

// Symbols of the host runtime that components and host programs share.
#define OVRA_PUBLIC __attribute__((visibility("default")))
#define OVRA_HIDDEN __attribute__((visibility("hidden")))
