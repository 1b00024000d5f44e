// One level of a blurred, toned backdrop (see blur.glsl), in Metal.

static float blurWeight(constant EffectRecord& e, float2 p) {
  float2 d = e.p[0].zw - e.p[0].xy;
  float l = dot(d, d), t = 0.0;
  if (l > 0.0) t = saturate(dot(p - e.p[0].xy, d) / max(l, 0.0001));
  float b = mix(e.p[1].x, e.p[1].y, t);
  return saturate((b - e.p[1].z) / (e.p[1].w - e.p[1].z));
}

float4 effect(float2 p, constant EffectRecord& e, texture2d<float> backdrop) {
  float w = blurWeight(e, p);
  if (w <= 0.0) return float4(0.0);
  float4 c = backdropRGBA(e, backdrop, p);
  float l = dot(c.rgb, float3(0.2126, 0.7152, 0.0722));
  c.rgb = clamp(l + (c.rgb - l) * (1.0 + e.p[2].x) + e.p[2].y * c.a, 0.0, c.a);
  c += (float4(e.p[3].rgb, 1.0) - c) * e.p[2].z;
  return c * w;
}
