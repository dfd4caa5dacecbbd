#pragma once
// VORN_ASAN is defined where the address sanitizer is on: its allocator, its reserved address
// space and the descriptors its checks need rule out tests of limits, and of a fork made while
// another thread allocates, which skip under it.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif
