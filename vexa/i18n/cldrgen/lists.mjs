// The locales the store carries (ascending byte order).
export const LOCALES = `
  af af-NA ak am ar ar-AE ar-BH ar-DJ ar-DZ ar-EG ar-EH ar-ER ar-IL ar-IQ ar-JO ar-KM ar-KW ar-LB
  ar-LY ar-MA ar-MR ar-OM ar-PS ar-QA ar-SA ar-SD ar-SO ar-SS ar-SY ar-TD ar-TN ar-YE as az
  az-Latn ba be be-tarask bg bn bn-IN bs bs-Latn ca ca-AD ca-ES-valencia ca-FR ca-IT chr cs cv cy
  da da-GL de de-AT de-BE de-CH de-IT de-LI de-LU dsb el el-CY el-polyton en en-001 en-150 en-AE
  en-AG en-AI en-AS en-AT en-AU en-BB en-BE en-BI en-BM en-BS en-BW en-BZ en-CA en-CC en-CH en-CK
  en-CM en-CX en-CY en-CZ en-DE en-DG en-DK en-DM en-EE en-ER en-ES en-FI en-FJ en-FK en-FM en-FR
  en-GB en-GD en-GE en-GG en-GH en-GI en-GM en-GS en-GU en-GY en-HK en-HU en-ID en-IE en-IL en-IM
  en-IN en-IO en-IT en-JE en-JM en-JP en-KE en-KI en-KN en-KY en-LC en-LR en-LS en-LT en-LV en-MG
  en-MH en-MO en-MP en-MS en-MT en-MU en-MV en-MW en-MY en-NA en-NF en-NG en-NL en-NO en-NR en-NU
  en-NZ en-PG en-PH en-PK en-PL en-PN en-PR en-PT en-PW en-RO en-RW en-SB en-SC en-SD en-SE en-SG
  en-SH en-SI en-SK en-SL en-SS en-SX en-SZ en-TC en-TK en-TO en-TT en-TV en-TZ en-UA en-UG en-UM
  en-VC en-VG en-VI en-VU en-WS en-ZA en-ZM en-ZW es es-419 es-AR es-BO es-BR es-BZ es-CL es-CO
  es-CR es-CU es-DO es-EA es-EC es-GQ es-GT es-HN es-IC es-MX es-NI es-PA es-PE es-PH es-PR es-PY
  es-SV es-US es-UY es-VE et eu fa fa-AF fi fil fr fr-BE fr-BF fr-BI fr-BJ fr-BL fr-CA fr-CD
  fr-CF fr-CG fr-CH fr-CI fr-CM fr-DJ fr-DZ fr-GA fr-GF fr-GN fr-GP fr-GQ fr-HT fr-KM fr-LU fr-MA
  fr-MC fr-MF fr-MG fr-ML fr-MQ fr-MR fr-MU fr-NC fr-NE fr-PF fr-PM fr-RE fr-RW fr-SC fr-SN fr-SY
  fr-TD fr-TG fr-TN fr-VU fr-WF fr-YT ga ga-GB gd gl gu ha ha-GH ha-NE he hi hi-Latn hr hr-BA hsb
  ht hu hy id ig is it it-CH it-SM it-VA ja jv ka kk kk-Arab kk-Cyrl kk-KZ km kn ko ko-CN ko-KP
  kok kok-Deva ky lo lt lv mk ml mn mr ms ms-BN ms-ID ms-SG my nb nb-SJ ne ne-IN nl nl-AW nl-BE
  nl-BQ nl-CW nl-SR nl-SX nn no or pa pa-Guru pcm pl ps ps-PK pt pt-AO pt-CH pt-CV pt-GQ pt-GW
  pt-LU pt-MO pt-MZ pt-PT pt-ST pt-TL qu qu-BO qu-EC rm ro ro-MD ru ru-BY ru-KG ru-KZ ru-MD ru-UA
  sd sd-Arab shn shn-TH si sk sl so so-DJ so-ET so-KE sq sq-MK sq-XK sr sr-Cyrl sr-Cyrl-BA
  sr-Cyrl-ME sr-Cyrl-XK sr-Latn sr-Latn-BA sr-Latn-ME sr-Latn-XK sv sv-AX sv-FI sw sw-CD sw-KE
  sw-UG ta ta-LK ta-MY ta-SG te th ti ti-ER tk tr tr-CY uk ur ur-IN uz uz-Latn vi yo yo-BJ yue
  yue-Hans yue-Hant yue-Hant-CN yue-Hant-MO zh zh-Hans zh-Hans-HK zh-Hans-MO zh-Hans-MY
  zh-Hans-SG zh-Hant zh-Hant-HK zh-Hant-MO zh-Hant-MY zu
`.trim().split(/\s+/);

// Tags with an autonym beyond the store's locales.
export const EXTRA_AUTONYMS = `
  af-ZA ak-GH am-ET ar-001 as-IN az-Latn-AZ ba-RU be-BY bg-BG bn-BD bs-Latn-BA ca-ES chr-US cs-CZ
  cv-RU cy-GB da-DK de-DE dsb-DE el-GR en-US es-ES et-EE eu-ES fa-IR fi-FI fil-PH fr-FR ga-IE
  gd-GB gl-ES gu-IN ha-NG he-IL hi-IN hi-Latn-IN hr-HR hsb-DE ht-HT hu-HU hy-AM id-ID ig-NG is-IS
  it-IT ja-JP jv-ID ka-GE kk-Arab-CN kk-Cyrl-KZ km-KH kn-IN ko-KR kok-Deva-IN ky-KG lo-LA lt-LT
  lv-LV mk-MK ml-IN mn-MN mr-IN ms-MY my-MM nb-NO ne-NP nl-NL nn-NO or-IN pa-Guru-IN pcm-NG pl-PL
  ps-AF pt-BR qu-PE rm-CH ro-RO ru-RU sd-Arab-PK shn-MM si-LK sk-SK sl-SI so-SO sq-AL sr-Cyrl-RS
  sr-Latn-RS sv-SE sw-TZ ta-IN te-IN th-TH ti-ET tk-TM tr-TR uk-UA ur-PK uz-Latn-UZ vi-VN yo-NG
  yue-Hans-CN yue-Hant-HK zh-Hans-CN zh-Hant-TW zu-ZA
`.trim().split(/\s+/);

// Available-format skeletons, in slot order from 214.
export const SKELETONS = `
  E EEEEd EHm EHms Ed Eh Ehm Ehms H HHmm HHmmss Hm Hms Hmsv Hmsvvvv Hmv Hmvvvv Hv M MEEEEd MEd
  MMM MMMEEEEd MMMEd MMMM MMMMEEEEd MMMMEd MMMMd MMMMdd MMMd MMMdd MMd MMdd Md Mdd d h hm hms
  hmsv hmsvvvv hmv hmvvvv hv mmss ms y yM yMEEEEd yMEd yMM yMMM yMMMEEEEd yMMMEd yMMMM yMMMMEEEEd
  yMMMMEd yMMMMccccd yMMMMd yMMMd yMMdd yMd
`.trim().split(/\s+/);
