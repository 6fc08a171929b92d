// What libarchive needs of the process around it: names in UTF-8 and a time
// zone it can look up once.
#pragma once

#include <locale.h>

// libarchive gives names in the locale's character set. While one of these
// lives, this thread's locale is C.UTF-8 (the process's stays as it is), so
// that every name comes out as UTF-8.
class Utf8Names {
public:
    Utf8Names();
    ~Utf8Names();
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// libarchive turns the DOS time of every ZIP and LHA header into a time_t
// with mktime, and glibc's mktime looks at /etc/localtime again at every call
// while TZ is unset (a stat each time: two an entry to list a ZIP, two more
// to read it). Naming that same file, the zone the process already uses, in
// TZ makes the look-up happen once. It is set once for the process, before
// libarchive is first called and only when TZ is unset, so that a zone the
// user chose stays as it is; every pack reader calls this first.
void LookUpTimeZoneOnce();
