#pragma once

#include <QFile>

#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

/// The C library would serve an allocation that the limit refuses from the arena of another
/// thread, whose reserved space is mapped already; with one arena for all threads the limit
/// holds. Set before any thread starts.
inline const int singleMallocArena = mallopt(M_ARENA_MAX, 1);

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SPACE_OF_ITS_OWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SPACE_OF_ITS_OWN 1
#endif
#endif

/// Lowers the address space this process may take while it lives to `headroom` bytes more than
/// it takes now (or took at `base`), as a machine short of memory would: larger allocations fail.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t headroom, rlim_t base = inUse())
    {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(m_saved.rlim_cur, base + headroom);
        m_set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    bool isSet() const { return m_set; }

    /// False under the address sanitizer, which maps memory of its own as it goes and ends the
    /// program when it cannot.
    static bool canBeUsed()
    {
#ifdef ADDRESS_SPACE_OF_ITS_OWN
        return false;
#else
        return true;
#endif
    }

    /// The bytes of address space the process has mapped.
    static rlim_t inUse()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray pages = statm.readAll().split(' ').value(0);
        return rlim_t(pages.toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
    }

private:
    rlimit m_saved;
    bool m_set = false;
};
