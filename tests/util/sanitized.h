#ifndef COLSIFT_SANITIZED_H
#define COLSIFT_SANITIZED_H

// Whether this test binary runs under a sanitizer, whose allocator and
// address-space reservations make memory figures meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COLSIFT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define COLSIFT_SANITIZED 1
#endif
#endif
#ifndef COLSIFT_SANITIZED
#define COLSIFT_SANITIZED 0
#endif

#endif
