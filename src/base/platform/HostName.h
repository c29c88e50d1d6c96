#pragma once

#include <string>
#include <string_view>

namespace Corvanta {

// A host name with its trailing ".local" cut, unless the name is no longer
// than the suffix itself.
std::string shortHostName(std::string_view host);

// The local host name as gethostname gives it.
std::string systemHostName();
// The same, shortened as above.
std::string localHostName();

// The name a published service is announced under: "<name> on <host>".
std::string announcedServiceName(const std::string& name, std::string_view host);

}  // namespace Corvanta
