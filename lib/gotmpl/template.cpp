/*
 * Parses a text into node trees and runs them over a value, turning the failures it catches into
 * error statuses. The arena owns the nodes, the trees point into the arena and the nodes into the
 * stored text, so a parse replaces all three together. Function names are bound through resolve,
 * which rebind repeats over the arena when the tables change.
 */
#include "gotmpl/template.h"

#include "gotmpl/exec.h"
#include "gotmpl/stack.h"
#include "gotmpl/template_impl.h"
#include "value/limits.h"

namespace gotmpl {

bool Template::Impl::resolve(IdentifierNode& id) const {
  for (const FuncMap* m : layers) {
    if (auto it = m->find(std::string(id.ident)); it != m->end()) {
      id.func = &it->second;
      return true;
    }
  }
  id.builtin = builtinByName(id.ident);
  return id.builtin != Builtin::None;
}

Template::Template(std::string name) : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(name);
}
Template::~Template() = default;

Template& Template::funcs(std::vector<const FuncMap*> layers) {
  impl_->layers = std::move(layers);
  return *this;
}

bool Template::rebind(std::vector<const FuncMap*> layers) {
  impl_->layers = std::move(layers);
  for (const auto& n : impl_->arena) {
    if (n->type != NodeType::Identifier) continue;
    auto& id = static_cast<IdentifierNode&>(*n);
    // A table hit in resolve sets only func, so a builtin left from the earlier binding must be
    // cleared here.
    id.func = nullptr;
    id.builtin = Builtin::None;
    // Stopping here leaves later identifiers bound to the old tables, hence the need for a new
    // parse.
    if (!impl_->resolve(id)) return false;
  }
  return true;
}

Template& Template::missingKey(MissingKey mk) {
  impl_->missingKey = mk;
  return *this;
}

const std::string& Template::name() const { return impl_->name; }

const ListNode* Template::lookup(std::string_view name) const {
  auto it = impl_->trees.find(name);
  return it == impl_->trees.end() ? nullptr : it->second;
}

errors::Status Template::parse(std::string_view text) {
  impl_->text.assign(text);
  impl_->trees.clear();
  impl_->arena.clear();
  if (auto err = parseInto(*impl_)) {
    // Keeps lookup from finding a half-built set; the nodes stay in the arena until the next
    // parse.
    impl_->trees.clear();
    return errors::fail(std::move(*err));
  }
  return {};
}

errors::Status Template::execute(std::string& out, const value::Value* data) const {
  Exec exec(*impl_, out);
  try {
    exec.run(data);
  } catch (const ExecError& e) {
    return errors::fail(e.msg);
  } catch (const DepthExceeded& e) {
    return errors::fail(e.msg);
  } catch (const stack::Exhausted& e) {
    return errors::fail("template: " + impl_->name + ": recursion too deep: " + e.message());
  } catch (const value::LimitError& e) {
    return errors::fail("template: " + impl_->name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    return errors::fail("template: " + impl_->name + ": out of memory");
  }
  return {};
}

}  // namespace gotmpl
