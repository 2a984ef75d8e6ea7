// Whether this test program was built with AddressSanitizer (GCC and clang
// say so differently): some checks cannot run under it, and some loops run
// fewer rounds there because every large allocation is shadowed page by
// page. The same for ThreadSanitizer, which maps far more address space
// than a test's address-space limit allows.
#pragma once

constexpr bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

constexpr bool underThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}
