#pragma once

// For a test program that asks for more memory than there is on purpose (a damaged value, a
// file too large to hold): Qt turns the refusal into std::bad_alloc, which the program under
// test catches, while the address sanitizer's allocator would end the program instead. Include
// it in one source file of the test program.

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ADDRESS_SANITIZER
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
