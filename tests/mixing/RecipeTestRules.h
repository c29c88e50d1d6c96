#pragma once

// Small rule kinds for the recipe tests: a ranking, a modifier, a rule that
// fails to initialise and a rule that records its nested elements, each
// with a jar.

#include <memory>
#include <string>
#include <vector>

#include "base/Xml.h"
#include "library/SongDistance.h"
#include "mixing/recipes/DistanceModifier.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/Spice.h"
#include "mixing/recipes/SpiceJar.h"

namespace Corvanta::testrules {

// Answers a fixed value; its name tells what made it.
class ValueDistance : public SongDistance {
 public:
  ValueDistance(double value, std::string name) : value(value), name(std::move(name)) {}
  double distance(Song*) override { return value; }
  const char* getName() const override { return name.c_str(); }
  double value;
  std::string name;
};

// Multiplies the inner distance and names itself after it.
class ScaledDistance : public SongDistance {
 public:
  ScaledDistance(std::unique_ptr<SongDistance> inner, double factor)
      : inner(std::move(inner)), factor(factor) {
    name = std::string(this->inner->getName()) + "*" + std::to_string(static_cast<int>(factor));
  }
  double distance(Song* song) override { return factor * inner->distance(song); }
  const char* getName() const override { return name.c_str(); }
  std::unique_ptr<SongDistance> inner;
  double factor;
  std::string name;
};

class TestRanking : public DistanceSpice {
 public:
  bool init(RecipeBook&, Recipe&, const XmlNode& element) override {
    label = element.getAttribute("type");
    return true;
  }
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine*, Engine*, Song*, BySongs*) override {
    return std::make_unique<ValueDistance>(2.0, "rank" + label);
  }
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine*, Engine*,
                                                      const std::vector<MusicData*>&,
                                                      BySongs*) override {
    return std::make_unique<ValueDistance>(3.0, "multi" + label);
  }
  bool supportsAggregate() const override { return aggregate; }
  std::string toString() const override { return "rank" + label; }

  std::string label;
  bool aggregate = true;
};

class TestModifier : public DistanceModifier, public Spice {
 public:
  bool init(RecipeBook&, Recipe&, const XmlNode& element) override {
    factor = std::stod("0" + element.getAttribute("factor"));
    return true;
  }
  bool addTo(RecipeBook&, Recipe& recipe) override {
    recipe.modifiers.push_back(this);
    return true;
  }
  std::unique_ptr<SongDistance> modifySongDistance(MixEngine*, Engine*, Song*,
                                                   std::unique_ptr<SongDistance> inner) override {
    return std::make_unique<ScaledDistance>(std::move(inner), factor);
  }
  std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine*, Engine*, const std::vector<MusicData*>&,
      std::unique_ptr<SongDistance> inner) override {
    return std::make_unique<ScaledDistance>(std::move(inner), factor);
  }
  double factor = 1.0;
};

class FailingRule : public Spice {
 public:
  bool init(RecipeBook&, Recipe&, const XmlNode&) override { return false; }
};

// Records the names of its nested elements and its text.
class NestingRule : public Spice {
 public:
  bool init(RecipeBook&, Recipe&, const XmlNode& element) override {
    for (const auto& child : element.children) nested.push_back(child->name);
    text = element.getAttribute(" ");
    return true;
  }
  bool addTo(RecipeBook&, Recipe&) override { return true; }
  std::vector<std::string> nested;
  std::string text;
};

template <class Kind>
class TestJar : public SpiceJar {
 public:
  explicit TestJar(std::string name, std::string attribute = {})
      : name_(std::move(name)), attribute_(std::move(attribute)) {}
  std::string name() const override { return name_; }
  std::unique_ptr<Spice> create() override { return std::make_unique<Kind>(); }
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override {
    if (!attribute_.empty()) shared.addAttribute(attribute_);
    return &shared;
  }

 private:
  std::string name_;
  std::string attribute_;
};

inline void registerTestJars() {
  static TestJar<TestRanking> rank("rank");
  static TestJar<TestModifier> mod("mod", "factor");
  static TestJar<FailingRule> fail("fail");
  static TestJar<NestingRule> nest("nest");
  for (SpiceJar* jar : std::initializer_list<SpiceJar*>{&rank, &mod, &fail, &nest})
    registerSpiceJar(jar);
}

}  // namespace Corvanta::testrules
