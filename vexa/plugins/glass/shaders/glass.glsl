// The glass effect: a lens-like pane over the blurred backdrop. Written against the renderer's
// effect interface: effect(p, e) gets the pixel centre p in the op's space and the effect
// record e (p0..p4, rect, radii, area, down, wide); the renderer provides backdropAt(e, p)
// (bilinear backdrop colour at an effect point) and sdRoundRect(e, p) (signed distance to the
// op's rounded rectangle, negative inside).

float glassLens(float t, float bezel) {
  if (bezel <= 0.0 || t >= bezel) return 0.0;
  float u = 1.0 - max(t, 0.0) / bezel;
  float v = 1.0 - u * u * u * u;
  float a = sqrt(v * sqrt(v)), b = u * u * u;
  float n = sqrt(a * a + b * b);
  float s = b / n, c = a / n;
  float st = s / 1.5, ct = sqrt(1.0 - st * st);
  return ((s * ct - c * st) / (c * ct + s * st)) / 1.118034;
}

vec2 glassNormal(EffectRecord e, vec2 p) {
  vec2 h = e.rect.zw * 0.5;
  vec2 q = p - (e.rect.xy + h);
  float r = q.x < 0.0 ? (q.y < 0.0 ? e.radii.x : e.radii.w) : (q.y < 0.0 ? e.radii.y : e.radii.z);
  r = min(min(1.5 * abs(r), h.x), h.y);
  vec2 a = abs(q) - (h - r);
  if (a.x > 0.0 || a.y > 0.0) {
    vec2 m = max(a, 0.0);
    return sign(q) * m / length(m);
  }
  return a.y < a.x ? vec2(sign(q.x), 0.0) : vec2(0.0, sign(q.y));
}

vec3 glassTone(EffectRecord e, vec3 c) {
  float low = e.p[2].x, high = e.p[2].y, curve = e.p[2].z, saturation = e.p[2].w;
  float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
  float v = clamp(l, 0.0, 1.0);
  if (curve != 1.0) v = 1.0 - pow(1.0 - v, curve);
  float t = low + (high - low) * v;
  return clamp(t + saturation * (high - low) * (c - l), 0.0, 1.0);
}

vec4 effect(vec2 p, EffectRecord e) {
  float bezel = e.p[0].x, refraction = e.p[0].y, rim = e.p[0].z, rimWidth = e.p[0].w;
  float t = max(-sdRoundRect(e, p), 0.0);
  vec2 n = vec2(0.0);
  if (t < bezel || t < 3.0 * rimWidth) n = glassNormal(e, p);
  if (t < bezel) p -= n * refraction * glassLens(t, bezel);
  vec3 c = glassTone(e, backdropAt(e, p));
  vec4 tint = e.wide ? e.p[4] : e.p[1];
  c += (tint.rgb - c) * tint.a;
  if (rim > 0.0 && t < 3.0 * rimWidth) {
    float r = t / rimWidth;
    float a = rim * exp(-r * r);
    float l = abs(dot(n, e.p[3].xy));
    c += (l - c) * a;
  }
  return vec4(c, 1.0);
}
