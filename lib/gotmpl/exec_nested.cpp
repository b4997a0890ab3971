// Templates run from inside a running one: a named template of the set
// rendered to text (include), and a text parsed beside the set (tpl).
#include <fmt/format.h>

#include "gotmpl/exec.h"
#include "gotmpl/stack.h"
#include "value/format.h"

namespace gotmpl {

FoundTemplate Exec::findTemplate(std::string_view name) const {
  for (const Template::Impl* set = &t_; set; set = set->parent)
    if (auto it = set->trees.find(name); it != set->trees.end())
      return {set, it->first, it->second};
  return {};
}

void Exec::runFound(const FoundTemplate& f, const Val& dot) {
  vars_.push_back({"$", dot});
  tmplName_ = f.name;
  stack::guarded([&] { walkList(dot, f.tree); });
}

errors::Result<std::string> Exec::runNested(const FoundTemplate& f, const value::Value& data) {
  if (depth_ == kMaxExecDepth)
    throw DepthExceeded{
        located(fmt::format("exceeded maximum template depth ({})", kMaxExecDepth))};
  std::string out;
  Exec sub(*f.impl, out, depth_ + 1);
  try {
    sub.runFound(f, data.isNil() ? Val::none() : Val::of(data));
  } catch (const ExecError& e) {
    return errors::fail(e.msg);
  }
  return out;
}

errors::Result<std::string> Exec::executeTemplate(std::string_view name, const value::Value& data) {
  FoundTemplate f = findTemplate(name);
  if (!f.tree) {
    // As a set's ExecuteTemplate words it, naming the set by its first template.
    const Template::Impl* root = &t_;
    while (root->parent) root = root->parent;
    return errors::fail(fmt::format("template: no template {} associated with template {}",
                                    value::quote(name), value::quote(root->name)));
  }
  return runNested(f, data);
}

// The text is its own template, named "tpl" so that positions in messages
// read as positions inside the text; its {{define}}s are visible to it alone.
errors::Result<std::string> Exec::executeText(std::string_view text, const value::Value& data) {
  if (text.find("{{") == std::string_view::npos) return std::string(text);
  Template::Impl child;
  child.name = "tpl";
  child.text.assign(text);
  child.layers = t_.layers;
  child.missingKey = t_.missingKey;
  child.parent = &t_;
  if (auto err = parseInto(child)) return errors::fail(std::move(*err));
  auto it = child.trees.find(child.name);
  if (it == child.trees.end()) return std::string();
  return runNested({&child, it->first, it->second}, data);
}

}  // namespace gotmpl
