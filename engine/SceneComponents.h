#pragma once

namespace kiln {

// Makes the scene pieces known to the component registry with their scene-file fields: kiln.Camera,
// kiln.BoxCollider, kiln.SphereCollider, kiln.Rigidbody, kiln.MeshRenderer, kiln.SpriteRenderer,
// kiln.Animation, kiln.Animator, kiln.ParticleSystem, kiln.AudioSource,
// kiln.SkeletonAnimation.
void RegisterSceneComponents();

}  // namespace kiln
