// One level of a blurred, toned backdrop whose strength varies along a line. Written against
// the renderer's effect interface (see glass.glsl); backdropRGBA(e, p) is the bilinear backdrop
// colour with its alpha.

float blurWeight(EffectRecord e, vec2 p) {
  vec2 d = e.p[0].zw - e.p[0].xy;
  float l = dot(d, d), t = 0.0;
  if (l > 0.0) t = clamp(dot(p - e.p[0].xy, d) / max(l, 0.0001), 0.0, 1.0);
  float b = mix(e.p[1].x, e.p[1].y, t);
  return clamp((b - e.p[1].z) / (e.p[1].w - e.p[1].z), 0.0, 1.0);
}

vec4 effect(vec2 p, EffectRecord e) {
  float w = blurWeight(e, p);
  if (w <= 0.0) return vec4(0.0);
  vec4 c = backdropRGBA(e, p);
  float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
  c.rgb = clamp(l + (c.rgb - l) * (1.0 + e.p[2].x) + e.p[2].y * c.a, 0.0, c.a);
  c += (vec4(e.p[3].rgb, 1.0) - c) * e.p[2].z;
  return c * w;
}
