/*
 * Forwards a view's message names to the shared Controller; the empty check keeps a nameless view
 * from gaining an entry there.
 */
#include "base/Base.h"

#include "base/Controller.h"

namespace Corvid {

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
  if (!names.empty()) Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
  if (!names.empty()) Controller::Instance().RemoveViewCommand(view, names);
}

}  // namespace Corvid
