// A model's video texture changes: every object the change names shows the
// video, one video per file however many objects and models show it.
#include <gtest/gtest.h>

#include <memory>

#include "media/video_texture.h"
#include "model/model.h"
#include "model/object.h"
#include "render/texture_manager.h"
#include "video_fixture.h"

namespace {

using vtest::ClipPath;
using vtest::W;

class ModelVideoChangeTest : public vtest::VideoFixture {
 protected:
  // A model of objects with the given names.
  std::unique_ptr<ZModel> Model(std::initializer_list<const char16_t*> names) {
    auto m = std::make_unique<ZModel>(engine.get());
    for (const char16_t* name : names) {
      auto* o = new ZObject(engine.get());
      o->name = plat::ToLower(ZString(name));
      m->objects.push_back(o);
    }
    return m;
  }
  static ZTextureChange VideoChange(const char16_t* part, const ZString& file) {
    ZTextureChange c;
    c.mode = 2;
    c.partName = part;
    c.newPath = file;
    return c;
  }
};

TEST_F(ModelVideoChangeTest, ObjectsSwappedToOneVideoShareIt) {
  const ZString clip = W(ClipPath("bars.mkv"));
  auto first = Model({u"Screen", u"Frame", u"Screen"});
  auto second = Model({u"Screen"});
  first->ApplyTextureChange(VideoChange(u"screen", clip));
  ZObject* a = first->objects[0];
  ZObject* b = first->objects[2];
  ASSERT_NE(a->videoTexture, nullptr);
  EXPECT_EQ(a->videoTexture->GetOwner(), a);
  EXPECT_EQ(b->videoTexture, a->videoTexture);
  EXPECT_EQ(first->objects[1]->videoTexture, nullptr);
  // Another model's object takes the video that already plays the file.
  second->ApplyTextureChange(VideoChange(u"screen", clip));
  EXPECT_EQ(second->objects[0]->videoTexture, a->videoTexture);
  EXPECT_EQ(engine->textureManager->VideoObjects().size(), 1u);
  second.reset();
  first.reset();  // the sharing object must not look at the freed video
}

// Whichever model goes first, the other keeps a live video (run under
// ASan: a dangling share is a use after free on the next upload).
TEST_F(ModelVideoChangeTest, TheVideoOutlivesItsFirstOwner) {
  const ZString clip = W(ClipPath("bars.mkv"));
  auto first = Model({u"Screen"});
  auto second = Model({u"Screen", u"Screen"});
  first->ApplyTextureChange(VideoChange(u"screen", clip));
  second->ApplyTextureChange(VideoChange(u"screen", clip));
  ZVideoTexture* video = first->objects[0]->videoTexture;
  ASSERT_NE(video, nullptr);
  first.reset();
  ZObject* heir = second->objects[0];
  ASSERT_EQ(heir->videoTexture, video);
  EXPECT_EQ(video->GetOwner(), heir);
  ASSERT_EQ(engine->textureManager->VideoObjects().size(), 1u);
  EXPECT_EQ(engine->textureManager->VideoObjects()[0], heir);
  engine->textureManager->Update(0.02f);  // uploads through the heir
  // The heir goes before the last sharer of the same model.
  delete second->objects[0];
  second->objects.erase(second->objects.begin());
  EXPECT_EQ(second->objects[0]->videoTexture, video);
  EXPECT_EQ(video->GetOwner(), second->objects[0]);
  second.reset();
  EXPECT_TRUE(engine->textureManager->VideoObjects().empty());
}

TEST_F(ModelVideoChangeTest, AVideoThatCannotOpenIsDropped) {
  auto m = Model({u"Screen"});
  m->ApplyTextureChange(VideoChange(u"screen", W((dir.Path() / "missing.mkv").string())));
  EXPECT_EQ(m->objects[0]->videoTexture, nullptr);
  EXPECT_TRUE(engine->textureManager->VideoObjects().empty());
}

}  // namespace
