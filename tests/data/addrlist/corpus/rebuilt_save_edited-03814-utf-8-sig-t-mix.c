taro.0@example.co.jp	memo	ー～ 備考"'quoted	予\定"	"ソフト,佐藤花子"
taro.1@example.co.jp	"ｶﾀｶﾅ ﾃｽﾄ	"表計算	a b"	memo"①②,ポ表ソ"	"taro.2@example.co.jp""高橋
#x	<b3@example.jp>	能登	TEL 03-1234"
"taro.4@example.co.jp"	能登	予\定	memo"
"予\定
x	taro.5@example.co.jp	"
佐藤花子"	ー～ 備考	"TEL 03-1234
山田 太郎