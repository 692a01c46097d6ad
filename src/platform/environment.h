// The environment variables the door reads (PCBDRIVE, PCBDIR, IRQ, COMn, SHELL ...),
// behind a seam so that a test can set them without touching the process environment.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace grapplon::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  std::string value(const std::string& name) const { return get(name).value_or(""); }
};

class SystemEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override;
};

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, std::string v) { vars_[name] = std::move(v); }

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace grapplon::platform
