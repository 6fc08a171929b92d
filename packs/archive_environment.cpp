/*
 * Sets the thread's locale for an object's lifetime, and TZ once.
 */
#include "packs/archive_environment.h"

#include <cstdlib>

Utf8Names::Utf8Names() {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Without the locale, previous_ stays null and the destructor restores nothing.
    if (utf8 != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8);
}

Utf8Names::~Utf8Names() {
    if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
}

void LookUpTimeZoneOnce() {
    static const bool named = [] {
        if (std::getenv("TZ") != nullptr) return false;
        return setenv("TZ", ":/etc/localtime", 0) == 0;
    }();
    (void)named;
}
